-- The lines that close the last act, played on Continue when the game
-- stopped before the player read them; the window begins them in the
-- dialogue read first and closes this level once they end. Continue puts a
-- black curtain beneath it; the program shows the picture of the scene the
-- lines close on it, dimmed, and the new-item pop-ups still due before them.
MakeDialog {
  Bitmap { name = "closingScene", x = 0, y = 0, w = 1024, h = 768 },
}
ReadFile("scripts/dialogue.lua")
MakeDialog {
  -- A point in the corner: the dialogue's button takes the clicks.
  ClosingLines { name = "closingLines", x = 0, y = 0, w = 1, h = 1 },
}
