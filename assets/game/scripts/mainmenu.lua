-- The main menu: the painted garden, the title on its ribbon, the greeting
-- and a column of plaque buttons. "newGame" and "continue" share a place:
-- the menu shows the one that fits the player's progress. Quit is the
-- cancel button, so Escape asks whether to quit.
local column = 377
MakeDialog {
  -- Behind the menu: the menu draws its twinkling stars and fireflies over
  -- the garden, under its own children.
  Bitmap { name = "backdrop", x = 0, y = 0, image = "images/menu/background.png" },
  MainMenu {
    name = "mainMenu", x = 0, y = 0, w = 1024, h = 768,
    animTex0 = "images/menu/twinkle", animTex0X = 96, animTex0Y = 64,
    animTex1 = "images/menu/twinkle", animTex1X = 934, animTex1Y = 110,
    animTex2 = "images/menu/twinkle", animTex2X = 150, animTex2Y = 190,
    particle0 = "fx/menu/fireflies.lua", particle0X = 512, particle0Y = 640,
    Bitmap { name = "banner", x = 192, y = 24, image = "images/menu/banner.png" },
    Label("title", 272, 30, 480, 70, GetString("title"), 46, kCream, kHAlignCenter + kVAlignCenter, kTitleFont),
    ShadowLabel("subtitle", 262, 168, 500, 34, GetString("subtitle"), 24, kGold, kHAlignCenter + kVAlignCenter,
          kTitleFont),
    Label("welcome", 212, 208, 600, 34, "", 26, kCream, kHAlignCenter + kVAlignCenter),
    PlaqueButton("small", 427, 246, "changeplayer", { name = "changeplayer", command = MenuMessage("changeplayer") }),
    PlaqueButton("big", column, 316, "newGame", { name = "newGame", command = MenuMessage("newgame") }),
    PlaqueButton("big", column, 316, "continue", { name = "continue", command = MenuMessage("continue") }),
    PlaqueButton("big", column, 390, "options", { name = "options", command = MenuMessage("options") }),
    PlaqueButton("big", column, 464, "highscores", { name = "highscores", command = MenuMessage("highscores") }),
    PlaqueButton("big", column, 538, "credits", { name = "credits", command = MenuMessage("credits") }),
    PlaqueButton("big", column, 612, "quit", { name = "quit", cancel = true, command = MenuMessage("quit") }),
  },
}
