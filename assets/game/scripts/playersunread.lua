-- Says why the game ends at its start: the store holds players another
-- program keeps it from reading. OK, Enter and Escape close it.
MakeDialog {
  Bitmap { name = "panel", x = 272, y = 254, image = "images/ui/panel_small.png" },
  Title("playersUnreadTitle", 272, 278, 480, GetString("playersUnreadTitle")),
  Label("playersUnread", 312, 336, 400, 80, GetString("playersUnread"), 20, kInk, kHAlignCenter + kVAlignCenter),
  PlaqueButton("small", 427, 428, "ok", { name = "ok", close = true, default = true, cancel = true }),
}
