-- A cut-scene movie over the whole screen; the level starts the movie it
-- names and closes this dialog when the movie has ended.
MakeDialog {
  TheoraMovieWindow { name = "theoraMovieLogic", x = 0, y = 0, w = 1024, h = 768 },
}
