-- The close box: quit at once.
PostMessage(CreateNamedMessage(kQuitNow, "close"))
