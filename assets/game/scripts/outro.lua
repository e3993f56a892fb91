-- The end of the adventure: the last page of the story over the garden,
-- then the way back to the menu. The fade marks the game as completed.
MakeDialog {
  Bitmap { name = "backdrop", x = 0, y = 0, image = "images/menu/background.png" },
  Bitmap { name = "panel", x = 212, y = 154, image = "images/ui/panel.png" },
  Title("outroTitle", 212, 180, 600, GetString("outroTitle")),
  Label("outroText", 262, 244, 500, 260, GetString("outroText"), 21, kInk, 0),
  PlaqueButton("small", 427, 540, "toMenu", { name = "toMenu", command = function() QuitToMainMenu() end }),
}
