: # cases come here
