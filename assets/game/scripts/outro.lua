-- The end of the adventure, reached from the last level. The fade runs this
-- into a window it never shows and marks the game as completed; the main
-- loop then plays the ending over the menu: the epilogue, the credits and
-- the high scores.
PostMessage(CreateNamedMessage(kMenuMessage, "outro"))
