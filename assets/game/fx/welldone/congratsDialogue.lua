-- The reward screen's window, made in the top modal window when a level is
-- complete; the program finds it by its name.
MakeDialog {
  RewardScreen { name = "rewardScreen", x = 0, y = 0, w = 1024, h = 768 },
}
