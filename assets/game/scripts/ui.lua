-- The look every screen shares: fonts, colours and the builders for the
-- plaque buttons, check boxes and labels. Loaded once by the main loop.
kMenuMessage = kUserMessageBase + 1

kBodyFont = "fonts/arial.mvec"
kTitleFont = "fonts/title.mvec"
kCream = { 1.0, 0.95, 0.82, 1 }
kInk = { 0.24, 0.15, 0.08, 1 }
kGold = { 0.98, 0.84, 0.45, 1 }
kClickSound = "audio/sfx/click.ogg"
kRolloverSound = "audio/sfx/rollover.ogg"

local kButtonSizes = {
  big = { w = 270, h = 60, size = 26,
          graphics = { "images/ui/button.png", "images/ui/button_pressed.png", "images/ui/button_over.png" } },
  small = { w = 170, h = 50, size = 22,
            graphics = { "images/ui/smallbutton.png", "images/ui/smallbutton_pressed.png",
                         "images/ui/smallbutton_over.png" } },
}

-- Posts a named message that the main loop answers.
function MenuMessage(name)
  return function() PostMessage(CreateNamedMessage(kMenuMessage, name)) end
end

-- A plaque button with its label from the string table. extra may hold the
-- name, close, command and any other button style key.
function PlaqueButton(kind, x, y, labelKey, extra)
  local look = kButtonSizes[kind]
  local t = {
    x = x, y = y, sound = kClickSound, rolloversound = kRolloverSound,
    graphics = look.graphics,
    Text { name = (extra and extra.name or labelKey) .. "Label", x = 0, y = 0, w = look.w, h = look.h,
           flags = kHAlignCenter + kVAlignCenter, font = { kBodyFont, look.size, kCream },
           label = "#" .. GetString(labelKey) },
  }
  if extra then
    for key, value in pairs(extra) do
      t[key] = value
    end
  end
  return Button(t)
end

-- A puzzle's way to the scene's menu, which a hidden-object scene has on its
-- panel: a plaque in the free corner of the floor, pressed by Escape too.
function LevelMenuButton()
  return PlaqueButton("small", 20, 704, "guiMenu",
                      { name = "menuButton", cancel = true, command = function() DoModal("scripts/gamemenu.lua") end })
end

-- A check box (a toggle button) with its caption to the right.
function CheckBox(name, x, y, labelKey, command, colour)
  return Group {
    Button { name = name, type = kToggle, x = x, y = y, sound = kClickSound, command = command,
             graphics = { "images/ui/check_off.png", "images/ui/check_on.png", "images/ui/check_off_over.png",
                          "images/ui/check_on_over.png" } },
    Text { name = name .. "Label", x = x + 54, y = y + 4, w = 220, h = 36, flags = kVAlignCenter,
           font = { kBodyFont, 22, colour or kInk }, label = "#" .. GetString(labelKey) },
  }
end

function Label(name, x, y, w, h, text, size, colour, flags, font)
  return Text { name = name, x = x, y = y, w = w, h = h, flags = flags or 0,
                font = { font or kBodyFont, size or 22, colour or kInk }, label = "#" .. text }
end

-- Text with a soft dark shadow, legible over a painted backdrop.
function ShadowLabel(name, x, y, w, h, text, size, colour, flags, font)
  return Group {
    Label(name .. "Shadow", x + 2, y + 2, w, h, text, size, { 0.08, 0.05, 0.03, 0.85 }, flags, font),
    Label(name, x, y, w, h, text, size, colour, flags, font),
  }
end

function Title(name, x, y, w, text, colour)
  return Label(name, x, y, w, 56, text, 40, colour or kInk, kHAlignCenter + kVAlignCenter, kTitleFont)
end
