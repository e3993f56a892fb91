-- The bottom panel of a hidden-object scene, laid out by the scene into its
-- level's screen. "guiBg" is the wooden console: the panel window draws it
-- itself over the item list's slate or the inventory drawer. The hint
-- button, its recharge ("Hints") and the plaque buttons are the panel's
-- children, so they are drawn over the console and under the recharge veil.
-- The collection HUD hangs from the top edge of the screen. The fairy lights
-- strung along the console's rims are the panel's animated decoration: the
-- scene takes them down for a player who has them off.
local kConsoleTop = 598
-- The middle of the lights' strip, which spans the screen's width.
local kLightsX, kLightsY = 512, 646
local kHintSize = 110
local kHintX, kHintY = 948, 712

-- A small plaque on the console's left wing.
local function PanelButton(name, y, labelKey, command, cancel)
  return Button {
    name = name, x = 14, y = y, sound = kClickSound, rolloversound = kRolloverSound, command = command,
    cancel = cancel,
    graphics = { "gui/button.png", "gui/button_pressed.png", "gui/button_over.png" },
    Text { name = name .. "Label", x = 0, y = 0, w = 122, h = 44, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 19, kCream }, label = "#" .. GetString(labelKey) },
  }
end

MakeDialog {
  Bitmap { name = "guiBg", x = 0, y = kConsoleTop, image = "gui/guiBg.png" },
  HiddenGUI {
    name = "HiddenGUI", x = 0, y = 0, w = 1024, h = 768,
    animTex0 = "gui/lights", animTex0X = kLightsX, animTex0Y = kLightsY,
    -- Escape opens the scene's menu, as it does on a puzzle.
    PanelButton("menuButton", 662, "guiMenu", function() DoModal("scripts/gamemenu.lua") end, true),
    PanelButton("journalButton", 714, "guiJournal", function() DoModal("scripts/journal.lua") end),
    -- The button comes first: the hint window looks for it as it starts.
    Button {
      name = "hintButton", x = kHintX - kHintSize / 2, y = kHintY - kHintSize / 2, sound = kClickSound,
      rolloversound = kRolloverSound, command = function() ShowHint() end,
      graphics = { "gui/hint.png", "gui/hint_pressed.png", "gui/hint_over.png" },
    },
    Hints { name = "Hints" },
  },
  -- Each charm's target is the game's whole set, one in each of the four
  -- scenes: the counts run on from scene to scene, and a slot shows its
  -- charm once its count reaches the target.
  daysOfNimbrelUI { name = "daysOfNimbrelUI", x = 0, y = 0, w = 1024, h = 768, item1 = 4, item2 = 4, item3 = 4 },
}
