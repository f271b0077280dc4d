# app targets
