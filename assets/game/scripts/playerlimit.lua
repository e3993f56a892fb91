-- Says why New Player makes no player: the list has a row for each of ten
-- players and no more. Enter and Escape both close it.
MakeDialog {
  Bitmap { name = "panel", x = 272, y = 254, image = "images/ui/panel_small.png" },
  Title("playerLimitTitle", 272, 278, 480, GetString("playerNew")),
  Label("playerLimit", 312, 336, 400, 80, GetString("playerLimit"), 20, kInk, kHAlignCenter + kVAlignCenter),
  PlaqueButton("small", 427, 428, "ok", { name = "ok", close = true, default = true, cancel = true }),
}
