-- The main menu's fireflies: warm glows drifting slowly over the garden for
-- as long as the menu shows. The members come before the store is sized.
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(90)
SetTexture('spark.png')
SetBlendMode(kBlendAdditiveAlpha)
pPosition:Init(dLocus + fRange(Vec2(-470, -140), Vec2(470, 90)))
pVelocity:Init(fRange(Vec2(-16, -14), Vec2(16, 6)))
pLife:Init(fRange(2500, 4500))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(Color(1, 0.9, 0.45, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.9, 0.45, 1), fFade(pLife, 0, 900, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local lit = false
function Update(seconds)
  -- The menu opens with the garden already lit.
  if not lit then
    CreateParticles(30)
    lit = true
  end
  CreateParticles(rate(12, seconds * 1000))
end
