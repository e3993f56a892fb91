-- The level timer: an invisible window every level screen carries; it
-- draws only the dark veil while the game is paused.
MakeDialog {
  Timer { name = "Timer", x = 0, y = 0, w = 1024, h = 768 },
}
