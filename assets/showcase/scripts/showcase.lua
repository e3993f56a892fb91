-- The showcase screen. Coordinates are absolute on the 1024x768 screen.
local serif = "fonts/serif.mvec"
local sans = "fonts/default.mvec"
local white = { 1, 1, 1, 1 }

local function Label(x, y, w, h, text, size)
  return Text { x = x, y = y, w = w, h = h, label = "#" .. text, font = { sans, size or 20, white } }
end

MakeDialog {
  Bitmap { name = "background", x = 0, y = 0, image = "images/background.jpg" },
  Bitmap { name = "logo", x = 748, y = 16, image = "images/logo.png" },

  Text { name = "title", x = 40, y = 20, w = 700, h = 56, font = { serif, 44, white },
         label = "#" .. GetString("SC_TITLE") },
  Text { name = "subtitle", x = 40, y = 84, w = 700, h = 30, font = { sans, 20, white },
         label = "#<font face='" .. serif .. "' size='22'>" .. GetString("SC_SUBTITLE") .. "</font>: "
                 .. "<b>bold</b> and <i>italic</i>" },

  Button { name = "open", x = 40, y = 140, sound = "sound/click.ogg", rolloversound = "sound/rollover.ogg",
           graphics = { "images/button/normal.png", "images/button/pressed.png", "images/button/rollover.png" },
           command = function() PostMessage(CreateNamedMessage(kShowcaseMessage, "opendialog")) end,
           Text { name = "label", x = 0, y = 10, w = 200, h = 30, font = { sans, 22, white },
                  label = "#" .. GetString("SC_OPEN") } },

  Button { name = "toggle", type = 1, x = 40, y = 210, sound = "sound/click.ogg",
           graphics = { "images/toggle/off.png", "images/toggle/on.png", "images/toggle/off_over.png",
                        "images/toggle/on_over.png" } },
  Label(92, 218, 200, 30, GetString("SC_TOGGLE")),

  BeginGroup(),
  Button { name = "radio1", type = 2, on = true, x = 40, y = 270, sound = "sound/click.ogg",
           graphics = { "images/radio/off.png", "images/radio/on.png", "images/radio/off_over.png",
                        "images/radio/on_over.png" } },
  Button { name = "radio2", type = 2, x = 90, y = 270, sound = "sound/click.ogg",
           graphics = { "images/radio/off.png", "images/radio/on.png", "images/radio/off_over.png",
                        "images/radio/on_over.png" } },
  Button { name = "radio3", type = 2, x = 140, y = 270, sound = "sound/click.ogg",
           graphics = { "images/radio/off.png", "images/radio/on.png", "images/radio/off_over.png",
                        "images/radio/on_over.png" } },
  Label(192, 278, 200, 30, GetString("SC_RADIO")),

  Bitmap { name = "editframe", x = 40, y = 330, image = "images/textedit.png" },
  TextEdit { name = "entry", x = 48, y = 336, w = 304, h = 30, length = 24, font = { sans, 22, { 0, 0, 0, 1 } } },

  Bitmap { name = "rail", x = 40, y = 410, image = "images/slider/rail.png" },
  Slider { name = "slider", x = 40, y = 400, w = 320, h = 32, value = 0.25, sliderimage = "images/slider/thumb.png",
           sliderrollimage = "images/slider/thumb.png" },
  Label(372, 402, 120, 30, GetString("SC_VOLUME")),

  AnimatedSprite { name = "ball", x = 500, y = 180, w = 64, h = 64, anim = "images/ball/ball.xml",
                   timeline = "spin" },
  Particles { name = "sparks", x = 700, y = 200, w = 200, h = 200, script = "fx/sparks.lua" },
  Video { name = "movie", x = 500, y = 420, w = 160, h = 128, moviename = "movies/bars.ogv" },

  Label(40, 600, 600, 30, GetString("SC_ATLAS")),
  Bitmap { name = "icon1", x = 40, y = 640, image = "atlas/icon00.png" },
  Bitmap { name = "icon2", x = 100, y = 640, image = "atlas/icon01.png" },
  Bitmap { name = "icon3", x = 160, y = 640, image = "atlas/icon02.png" },
  Bitmap { name = "icon4", x = 220, y = 640, image = "atlas/icon03.png" },
  Bitmap { name = "icon5", x = 280, y = 640, image = "atlas/icon04.png" },
  Bitmap { name = "icon6", x = 340, y = 640, image = "atlas/icon05.png" },
}
