-- The glow that follows the star ring.
SetTexture('spark.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(200)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-50, -90), Vec2(50, 90)))
pLife:Init(fRange(600, 1000))
pScale:Init(fRange(1.0, 2.0))
pColor:Init(Color(0.6, 1, 0.9, 1))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(0.6, 1, 0.9, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
function Update(seconds)
  elapsed = elapsed + seconds
  if elapsed < 1.6 then
    CreateParticles(rate(60, seconds * 1000))
  elseif GetParticleCount() == 0 then
    Done()
  end
end
