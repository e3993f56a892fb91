-- The credits, scrolling in two columns over the menu's garden.
MakeDialog {
  Bitmap { name = "shade", x = 72, y = 150, image = "images/ui/glass.png" },
  Title("creditsTitle", 112, 164, 800, GetString("creditsTitle"), kCream),
  -- Made before the credits, which write the engine's version into it.
  Label("qfversion", 132, 636, 760, 24, "", 16, { 0.8, 0.75, 0.65, 1 }, kHAlignCenter),
  CreditsWindow {
    name = "credits", x = 132, y = 230, w = 760, h = 400,
    time = 40000, intropause = 2500, columngap = 20, columnwidth = 350,
    font = kBodyFont, fontsize = 22, fontcolor = kCream, headercolor = kGold, file = "credits.txt",
  },
  PlaqueButton("small", 427, 674, "back", { name = "back", close = true, cancel = true, default = true }),
}
