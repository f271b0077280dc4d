# platform targets
