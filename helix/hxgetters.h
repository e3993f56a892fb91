#pragma once

// The process-wide framework objects, each made on first use and kept until
// the process exits.

class hxCAudioManagerQF;
class hxIEngineFactory;
class hxIPlatform;
class hxIRenderer;
class hxIWindowManager;

hxIEngineFactory* hxEngineFactoryGet();
hxIPlatform* hxPlatformGet();
hxIRenderer* hxRendererGet();
// The adapter is stateless: game code may also make its own.
hxIWindowManager* hxWindowManagerGet();
hxCAudioManagerQF* hxAudioManagerGet();
