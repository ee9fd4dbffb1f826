// The run sequence and training loop are built here.
