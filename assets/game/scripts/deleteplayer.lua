-- Asks before a player's profile goes; answers true to delete. No is the
-- default too: Enter, like Escape, keeps the player.
MakeDialog {
  Bitmap { name = "panel", x = 272, y = 254, image = "images/ui/panel_small.png" },
  Title("deleteTitle", 272, 278, 480, GetString("deleteTitle")),
  Label("deleteText", 312, 336, 400, 70, "", 20, kInk, kHAlignCenter + kVAlignCenter),
  PlaqueButton("small", 322, 428, "yes", { name = "yes", close = true, command = function() ModalReturn(true) end }),
  PlaqueButton("small", 532, 428, "no", { name = "no", close = true, default = true, cancel = true }),
}
-- The question names the player, cut to the lines it has room for ("\1"
-- stands for the name in the question).
SetNameLabel("deleteText", gDeleteName or "", GetString("deleteText", "\1"))
