-- The modal dialog: a panel with a text and a button that closes it.
local white = { 1, 1, 1, 1 }
MakeDialog {
  Bitmap { name = "panel", x = 272, y = 224, image = "images/panel.png" },
  Text { name = "message", x = 312, y = 264, w = 400, h = 120, font = { "fonts/serif.mvec", 26, white },
         label = "#" .. GetString("SC_DIALOG") },
  Button { name = "close", close = true, x = 412, y = 460, sound = "sound/click.ogg",
           graphics = { "images/button/normal.png", "images/button/pressed.png", "images/button/rollover.png" },
           Text { name = "label", x = 0, y = 10, w = 200, h = 30, font = { "fonts/default.mvec", 22, white },
                  label = "#" .. GetString("SC_CLOSE") } },
}
