-- The cross-sell screen: eight description slots with their buttons, the
-- site button and a logo; SetupXSell fills them from "xsell/xsell.xml",
-- hides the slots without an entry and centres each button on its place.
local face = "__DEFAULT"
local white = { 1, 1, 1, 1 }
local grey = { 0.6, 0.6, 0.6, 1 }

local function Slot(n)
  local y = 140 + 60 * (n - 1)
  return Text { name = "descrip" .. n, x = 112, y = y, w = 600, h = 50, font = { face, 18, white },
                label = "(no game in slot " .. n .. ")" },
         Button { name = "xsellbutton" .. n, x = 860, y = y + 15, w = 120, h = 30,
                  command = function() LaunchGameLink(n) end,
                  Text { name = "label", x = 0, y = 0, w = 120, h = 30, font = { face, 18, white },
                         label = "Get game " .. n } }
end

local slots = {}
for n = 1, 8 do
  local text, button = Slot(n)
  table.insert(slots, text)
  table.insert(slots, button)
end

MakeDialog {
  XSellWindow { name = "xsell", x = 0, y = 0, w = 1024, h = 768,
    Text { name = "centertext1", x = 112, y = 30, w = 800, h = 44, font = { face, 36, white } },
    Text { name = "centertext2", x = 112, y = 80, w = 800, h = 30, font = { face, 20, grey } },
    Button { name = "gamesite", x = 512, y = 700, w = 200, h = 30, command = function() LaunchGameLink(0) end,
             Text { name = "label", x = 0, y = 0, w = 200, h = 30, font = { face, 20, white },
                    label = "Visit our site" } },
    Text { name = "sitelogo", x = 112, y = 720, w = 160, h = 24, font = { face, 20, grey }, label = "ZBTEST" },
    unpack(slots),
  },
}
SetupXSell()
