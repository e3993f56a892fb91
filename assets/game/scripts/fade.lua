-- The black overlay every change of screen passes through.
MakeDialog {
  Fade { name = "fadeLogic", x = 0, y = 0, w = 1024, h = 768 },
}
