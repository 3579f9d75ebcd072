-- Entry module of the sound game: it loads the tone (a WAV) and the music (an Ogg Vorbis clip),
-- then plays the tone once on an effects source and, a quarter of a second after the tone has
-- run out, loops the music on a second source at half volume for a second and quits. Loads end
-- when their worker does; from the first sound on, everything runs on game time. Each step
-- prints one "game:" line.
StartUp = {}

local function Log(what) print("game: " .. what .. " @" .. Time.frameCount) end

function StartUp.Main()
  Log("StartUp.Main")
  local speaker = SceneObject.New("Speaker")
  local effects = speaker:AddComponent("AudioSource")
  local music = speaker:AddComponent("AudioSource")
  ResourcesMgr.LoadAudio("Tone", function(tone)
    ResourcesMgr.LoadAudio("Music", function(clip)
      effects:PlayOneShot(tone)
      Log("tone " .. tone.name .. " " .. tone.frequency .. " Hz " .. tone.channels .. " channel(s)")
      TimeTask.DelayInvoke(tone.length + 0.25, function()
        music.clip = clip
        music.loop = true
        music.volume = 0.5
        music:Play()
        Log("music " .. clip.name .. " " .. clip.frequency .. " Hz, playing " .. tostring(music.isPlaying))
        TimeTask.DelayInvoke(1, function()
          Log("quitting")
          PlatformBridge.Instance:CallPlatformFunc("Quit", {})
        end)
      end)
    end)
  end)
end

function StartUp.ShutDown() end

return StartUp
