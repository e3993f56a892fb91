-- The credits, scrolling in two columns over the menu's garden.
MakeDialog {
  Bitmap { name = "shade", x = 112, y = 74, image = "images/ui/glass.png" },
  Title("creditsTitle", 112, 94, 800, GetString("creditsTitle"), kCream),
  CreditsWindow {
    name = "credits", x = 132, y = 160, w = 760, h = 420,
    time = 40000, intropause = 2500, columngap = 20, columnwidth = 350,
    font = kBodyFont, fontsize = 22, fontcolor = kCream, headercolor = kGold, file = "credits.txt",
  },
  Label("qfversion", 132, 586, 760, 24, "", 16, { 0.8, 0.75, 0.65, 1 }, kHAlignCenter),
  PlaqueButton("small", 427, 614, "back", { name = "back", close = true, cancel = true, default = true }),
}
