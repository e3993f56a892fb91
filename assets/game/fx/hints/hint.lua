-- The hint: golden stars swirling out of the hinted object for a few seconds;
-- the effect then ends by itself.
SetTexture('star.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(300)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-90, -90), Vec2(90, 90)))
pLife:Init(fRange(700, 1100))
pScale:Init(fRange(0.4, 1.0))
pColor:Init(Color(1, 0.85, 0.35, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.85, 0.35, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
function Update(seconds)
  elapsed = elapsed + seconds
  if elapsed < 4.2 then
    CreateParticles(rate(70, seconds * 1000))
  elseif GetParticleCount() == 0 then
    Done()
  end
end
