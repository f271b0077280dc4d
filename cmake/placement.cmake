# build and user build placement
