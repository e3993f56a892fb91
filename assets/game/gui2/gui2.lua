-- The collection HUD: a panel hanging from the top of the screen with a
-- well per charm and its counter, and the score. It rests with only its
-- label showing and slides down while the pointer is on it or a charm is
-- picked up. The charm pictures are drawn by the HUD once a slot is full.
local kIcon, kSlotX, kSlotStep, kSlotY = 52, 44, 80, 38
local slots = {}
for n = 1, 3 do
  local x = kSlotX + (n - 1) * kSlotStep
  slots[#slots + 1] = Bitmap { name = "img-item" .. n, x = x - kIcon / 2, y = kSlotY - kIcon / 2,
                               image = "gui2/item" .. n .. ".png" }
  slots[#slots + 1] = Text { name = "txt-item" .. n, x = x + 30, y = kSlotY - 4, w = 28, h = 26,
                             flags = kVAlignCenter, font = { kBodyFont, 18, kCream }, label = "#0" }
end
MakeDialog {
  Bitmap {
    name = "gui2Bg", x = 312, y = -70, image = "gui2/gui2Bg.png",
    Group(slots),
    Label("hudScoreLabel", 284, 10, 100, 24, GetString("hudScore"), 18, kGold, kHAlignCenter + kVAlignCenter),
    Text { name = "score", x = 284, y = 36, w = 100, h = 30, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 24, kCream }, label = "#0" },
    Label("hudTitle", 0, 72, 400, 20, GetString("hudTitle"), 16, kGold, kHAlignCenter + kVAlignCenter),
  },
}
