-- The lines that close the last act, played on Continue when the game
-- stopped before the player read them; the window begins them in the
-- dialogue read first and closes this level once they end. Continue puts a
-- black curtain beneath it; the program builds the level the lines close
-- again in "closingPlace", as the player left it (a scene's picture shows
-- dimmed in "closingScene" where none can be built), and shows the
-- new-item pop-ups still due before them. The shield keeps clicks from the
-- level's panel and buttons.
MakeDialog {
  Bitmap { name = "closingScene", x = 0, y = 0, w = 1024, h = 768 },
  Window { name = "closingPlace", x = 0, y = 0, w = 1024, h = 768 },
  Window { name = "closingShield", x = 0, y = 0, w = 1024, h = 768 },
}
ReadFile("scripts/dialogue.lua")
MakeDialog {
  -- A point in the corner: the dialogue's button takes the clicks.
  ClosingLines { name = "closingLines", x = 0, y = 0, w = 1, h = 1 },
}
