# atlas generator
