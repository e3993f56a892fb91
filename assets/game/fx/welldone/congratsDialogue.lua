-- The reward screen's window, made in the top modal window when a level is
-- complete; the program finds it by its name. Its burst plays in the middle
-- of its window: the middle of the screen, unless the level marks its
-- picture's middle elsewhere with a text window "rewardCentre" whose label
-- is the point, "x,y" (a puzzle whose picture lies to one side).
local x, y = 512, 384
local mx, my = string.match(GetLabel("rewardCentre"), "^#?(%d+),(%d+)$")
if mx then
  x, y = tonumber(mx), tonumber(my)
end
MakeDialog {
  RewardScreen { name = "rewardScreen", x = x - 512, y = y - 384, w = 1024, h = 768 },
}
