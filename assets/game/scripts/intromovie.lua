-- The intro movie before the prologue; it closes itself at its end, or at
-- once with its Skip button. "size" kMax stretches it over the screen.
MakeDialog {
  TheoraMovieWindow { name = "theoraMovieLogic", x = 0, y = 0, w = 1024, h = 768, size = kMax,
                      moviename = "movies/intro.ogv" },
  PlaqueButton("small", 834, 698, "skip", { name = "skip", close = true, cancel = true }),
}
