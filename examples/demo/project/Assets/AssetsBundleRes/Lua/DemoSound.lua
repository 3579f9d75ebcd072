-- The demo's sounds through the sound manager: a click on the login button and looping music in
-- the lobby. A sound counts as played once it really sounds (the click's event is tracked, the
-- music source plays its clip); Report logs the list as one "demo: sounds played: ..." line.

local DemoSound = { played = {} }

function DemoSound.Start()
  local object = SceneObject.New("SoundManager")
  object:AddComponent("SoundManager")
  object:DontDestroyOnLoad()
end

local function Heard(what, sounding)
  TimeTask.WaitInvoke(sounding, function()
    table.insert(DemoSound.played, what)
    RuntimeDebug.Log("demo: sound " .. what)
  end)
end

local function Tracked(name)
  local events = SoundManager.Instance.soundEventsList
  for i = 0, events.Count - 1 do
    if events[i].name == name then return true end
  end
  return false
end

function DemoSound.Click()
  SoundManager.Instance:PlayClickSound(ClickSoundType.Click_Open)
  Heard("Click on the login button", function() return Tracked("Click") end)
end

function DemoSound.LobbyMusic()
  SoundManager.Instance:PlayMusic("LobbyMusic", 0.6)
  local music = SoundManager.Instance.bgAudioSource
  Heard("LobbyMusic looping in the lobby", function()
    return music.clip ~= nil and music.loop and music.isPlaying
  end)
end

-- Logs what has been heard once both sounds are (at most a second later), then calls done.
function DemoSound.Report(done)
  local reported = false
  local function report()
    if reported then return end
    reported = true
    RuntimeDebug.Log("demo: sounds played: " .. (#DemoSound.played > 0 and table.concat(DemoSound.played, ", ") or "none"))
    done()
  end
  TimeTask.WaitInvoke(function() return #DemoSound.played >= 2 end, report)
  TimeTask.DelayInvoke(1, report, true)
end

return DemoSound
