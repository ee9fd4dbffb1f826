// The panels, views and graphics start-up are built here.
