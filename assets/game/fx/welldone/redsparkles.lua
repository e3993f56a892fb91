-- The reward screen's red fireworks: fountains of sparks over the picture.
SetTexture('spark.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(500)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-420, -620), Vec2(420, -220)))
pLife:Init(fRange(900, 1500))
pScale:Init(fRange(0.5, 1.2))
pColor:Init(Color(1, 0.35, 0.3, 1))
SetUpGravity(380)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.35, 0.3, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
function Update(seconds)
  elapsed = elapsed + seconds
  if elapsed < 3.5 then
    CreateParticles(rate(140, seconds * 1000))
  elseif GetParticleCount() == 0 then
    Done()
  end
end
