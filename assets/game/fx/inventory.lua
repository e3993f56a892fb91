-- An item lands in the inventory: one burst of sparks.
SetTexture('spark.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(120)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-160, -160), Vec2(160, 160)))
pLife:Init(fRange(350, 700))
pScale:Init(fRange(0.4, 0.9))
pColor:Init(Color(1, 0.9, 0.5, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.9, 0.5, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
local burst = 60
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
