-- The key item's pop-up, opened by a found key item over the scene: the
-- item's picture and its text on a panel, and a button that closes it. The
-- program fills "image" and "description"; the scene waits while "keyitems"
-- is open.
MakeDialog {
  name = "keyitems",
  Bitmap { name = "backgroundimage", x = 272, y = 194, image = "images/ui/panel_small.png" },
  Title("keyItemTitle", 272, 204, 480, GetString("keyItemTitle")),
  Bitmap { name = "image", x = 312, y = 264, image = "images/ui/itemframe.png" },
  Text { name = "description", x = 440, y = 264, w = 290, h = 110, flags = kVAlignCenter,
         font = { kBodyFont, 22, kInk }, label = "#" },
  PlaqueButton("small", 427, 390, "keyItemClose", { name = "close", close = true, cancel = true, default = true }),
}
