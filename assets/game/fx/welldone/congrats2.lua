-- The reward's star ring: a wide burst of stars from the centre.
SetTexture('star.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(260)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-360, -200), Vec2(360, 200)))
pLife:Init(fRange(900, 1400))
pScale:Init(fRange(0.7, 1.5))
pColor:Init(Color(1, 0.6, 0.9, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.6, 0.9, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
local burst = 120
function Update(seconds)
  if burst > 0 then
    CreateParticles(burst)
    burst = 0
  end
  elapsed = elapsed + seconds
  if elapsed < 0.1 then
    CreateParticles(rate(0, seconds * 1000))
  elseif GetParticleCount() == 0 then
    Done()
  end
end
