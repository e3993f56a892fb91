-- The start of the adventure: the prologue page. Run by the fade into its
-- own modal window, and recorded as the player's level; its one button
-- (Enter or Escape too) fades on to the first scene.
-- Levels are "scripts/levels/<name>.lua"; the chain test follows them all.
kFirstLevel = string.format("scripts/levels/%s.lua", "street")

MakeDialog {
  Bitmap { name = "backdrop", x = 0, y = 0, image = "images/menu/background.png" },
  Bitmap { name = "panel", x = 212, y = 224, image = "images/ui/panel_story.png" },
  Title("prologueTitle", 212, 246, 600, GetString("prologueTitle")),
  Label("prologueText", 262, 304, 500, 140, GetString("prologueText"), 21, kInk, 0),
  PlaqueButton("small", 427, 468, "beginStory", { name = "beginStory", default = true, cancel = true, command = function() StartGame(kFirstLevel) end }),
}
