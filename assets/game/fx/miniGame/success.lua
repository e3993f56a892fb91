-- A solved step of a mini-game: a bright burst that falls away.
SetTexture('star.png')
SetBlendMode(kBlendAdditiveAlpha)
pLife = Allocate(1)
RequireVelocity()
SetNumParticles(160)
pPosition:Init(dLocus)
pVelocity:Init(fRange(Vec2(-220, -320), Vec2(220, -60)))
pLife:Init(fRange(600, 1000))
pScale:Init(fRange(0.5, 1.1))
pColor:Init(Color(1, 0.9, 0.45, 1))
SetUpGravity(420)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pLife:Anim(pLife - fAge())
pColor:Anim(fAlpha(Color(1, 0.9, 0.45, 1), fFade(pLife, 0, 400, 1)))
Anim(fExpire(fLessEqual(pLife, 0)))
local rate = NewParticleGenerator()
local elapsed = 0
local burst = 80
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
