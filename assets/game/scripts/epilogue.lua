-- The last page of the story, over the garden on the festival night with
-- its lanterns lit; its button goes on to the credits.
MakeDialog {
  Bitmap { name = "backdrop", x = 0, y = 0, image = "images/menu/epilogue.png" },
  Bitmap { name = "panel", x = 212, y = 224, image = "images/ui/panel_story.png" },
  Title("outroTitle", 212, 246, 600, GetString("outroTitle")),
  Label("outroText", 262, 304, 500, 140, GetString("outroText"), 21, kInk, 0),
  PlaqueButton("small", 427, 468, "theEnd", { name = "theEnd", close = true, default = true }),
}
