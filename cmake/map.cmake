# quorven-map
