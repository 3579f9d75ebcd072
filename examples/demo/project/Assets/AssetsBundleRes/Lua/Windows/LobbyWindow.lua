-- The lobby window: the greeting from the content's DemoTexts.txt (it changes with an update),
-- the badge its template names by record key (loaded and counted with the window), where the
-- UI camera puts the badge on the screen, a marker on the "Hidden" layer that the camera leaves
-- out of what it draws, a ray cast at the badge's collider (the helpers line), and the lobby's
-- answer (RefreshWindowData) in the answer text. Its frame is a ScaleImage of a sprite of the "Lobby"
-- atlas, the same one AtlasMgr finds by name. A flip-book steps an image once through the badge
-- and the frame sprites at 10 frames a second (the flip-book line).

local title = this.sceneObject:Find("Title"):GetComponent("Text")
local answer = this.sceneObject:Find("Answer"):GetComponent("Text")
local badge = this.sceneObject:Find("Badge"):GetComponent("Image")
local frame = this.sceneObject:Find("Frame"):GetComponent("ScaleImage")

-- Whether the camera draws something of the object now.
local function Draws(camera, object)
  local list = camera:DrawList()
  for i = 0, list.Count - 1 do
    if list[i].sceneObject == object then return true end
  end
  return false
end

-- The badge's centre on the screen into the world (10 units in front of the UI camera) and back,
-- and the camera's ray through that screen point, which passes the world point; then a marker
-- canvas on "Hidden", drawn until the camera's mask leaves that layer out.
local function ShowCameraAndLayers()
  local camera = this.sceneObject:GetComponent("Canvas").worldCamera
  if camera == nil then
    RuntimeDebug.Log("demo: lobby camera: the window's canvas has no camera")
    return
  end
  local centre = badge:GetComponent("RectTransform"):GetScreenRect().center
  local world = camera:ScreenToWorldPoint(Vector3(centre.x, centre.y, 10))
  local back = camera:WorldToScreenPoint(world)
  local ray = camera:ScreenPointToRay(Vector3(centre.x, centre.y, 0))
  local offset = world - ray.origin
  local miss = (offset - ray.direction * Vector3.Dot(offset, ray.direction)).magnitude
  local marker = SceneObject.Create("HiddenMarker", this.sceneObject)
  marker:AddComponent("RectTransform")
  marker:AddComponent("Canvas")
  marker:AddComponent("Image")
  marker.layer = LayerMask.NameToLayer("Hidden")
  local drawnBefore = Draws(camera, marker)
  camera.cullingMask = camera.cullingMask & ~LayerMask.GetMask("Hidden")
  RuntimeDebug.Log(string.format(
    "demo: lobby camera: badge at screen (%d, %d) is world %s and back at (%d, %d), its ray misses by %.3f; "
      .. "marker on %s drawn %s, then %s",
    math.floor(centre.x + 0.5), math.floor(centre.y + 0.5), tostring(world), math.floor(back.x + 0.5),
    math.floor(back.y + 0.5), miss, LayerMask.LayerToName(marker.layer), tostring(drawnBefore),
    tostring(Draws(camera, marker))))
end

-- The helpers line: a time text, the time origin, and a ray cast through Utility along the UI
-- camera's ray through the badge's centre, at the box collider its template gives the badge: a
-- flat square centred where the camera shows the badge 10 units ahead (the UI's layout does not
-- move the badge's transform, so the collider's centre carries that place).
local function LogHelpers()
  local camera = this.sceneObject:GetComponent("Canvas").worldCamera
  local cast = "no camera to cast from"
  if camera ~= nil then
    local centre = badge:GetComponent("RectTransform"):GetScreenRect().center
    local hit = Utility.Raycast(camera:ScreenPointToRay(Vector3(centre.x, centre.y, 0)))
    if hit.collider == nil then
      cast = "ray cast at the badge hits nothing"
    else
      cast = string.format("ray cast at the badge hits %s at distance %.2f", hit.collider.sceneObject.name,
        hit.distance)
    end
  end
  RuntimeDebug.Log(string.format("demo: helpers: time text %s, origin %s, %s", Utility.GetTime(3725),
    Utility.UnixTimestampToDateTime(0):ToString(), cast))
end

-- The particles line: sparks over the badge, 10 a second with a burst of 30 at half a second,
-- simulated to 1 s in one go and, on a second system of the same seed, as 0.25 s then 0.75 s.
local function LogParticles()
  local function Sparks(name)
    local object = SceneObject.Create(name, this.sceneObject)
    local sparks = object:AddComponent("ParticleSystem")
    sparks.randomSeed = 7
    sparks.rateOverTime = 10
    sparks.startSize = 0.2
    sparks.sortingOrder = 5
    sparks.bursts = {ParticleBurst.New(0.5, 30)}
    return sparks
  end
  local whole, split = Sparks("LobbySparks"), Sparks("LobbySparksSplit")
  whole:Simulate(1)
  split:Simulate(0.25)
  split:Simulate(0.75, true, false)
  split.sceneObject:SetActive(false)
  RuntimeDebug.Log(string.format("demo: particles: %d after %.2f s, %d when split as 0.25 s + 0.75 s; sorting order %d",
    whole.particleCount, whole.time, split.particleCount, whole.sortingOrder))
end

-- The flip-book line: how many steps the image took in the first 0.35 s of game time (a step
-- moves the frame index on by one, a long frame by several), and the frame it shows then.
local function StartFlipBook()
  local book = SceneObject.Create("FlipBook", this.sceneObject)
  book:AddComponent("RectTransform")
  book:AddComponent("Image")
  local flip = book:AddComponent("SequenceImageFrame")
  local data = SequenceFrameData.New()
  data.frameName:Add(badge.sprite)
  data.frameName:Add(frame.sprite)
  data.frameName:Add(badge.sprite)
  data.frameRate = 10
  flip.asset = data
  -- Played once: the index only grows, so one long frame (a slow first frame) that jumps several
  -- steps is still counted, where a looping list would wrap.
  flip.loop = false
  flip:Reset()
  local started = Time.time
  TimeTask.WaitInvoke(function() return Time.time - started >= 0.35 end, function()
    RuntimeDebug.Log(string.format("demo: flip-book: %d steps in %.2f s at %d frames a second, %s",
      flip.frameIndex, Time.time - started, math.floor(data.frameRate),
      flip.frameIndex >= flip.allCount and string.format("past its last frame (%d frames)", flip.allCount)
        or string.format("now frame %d of %d", flip.frameIndex, flip.allCount)))
  end)
end

function Awake()
  title.text = ""
  answer.text = ""
  local sprite = badge.sprite
  if sprite ~= nil then
    RuntimeDebug.Log(string.format("demo: lobby badge %s, %dx%d, from its template's reference",
      sprite.name, math.floor(sprite.rect.width), math.floor(sprite.rect.height)))
  end
  ShowCameraAndLayers()
  local framed = frame.sprite
  local byName = AtlasMgr.LoadSprite("LobbyFrame")
  if framed ~= nil and framed.texture ~= nil then
    RuntimeDebug.Log(string.format("demo: lobby frame %s, %dx%d on a %dx%d atlas page, border %d, %s",
      framed.name, math.floor(framed.rect.width), math.floor(framed.rect.height),
      framed.texture.width, framed.texture.height, math.floor(framed.border.x),
      byName == framed and "the one AtlasMgr names" or "not the one AtlasMgr names"))
  end
  LogHelpers()
  LogParticles()
  StartFlipBook()
  ResourcesMgr.LoadConfigAsync("DemoTexts", function(asset)
    if asset == nil then return end
    title.text = (asset.text:gsub("%s+$", ""))
    RuntimeDebug.Log("demo: window LobbyWindow shows \"" .. title.text .. "\"")
  end)
end

function RefreshWindowData(text)
  answer.text = text
  RuntimeDebug.Log("demo: window LobbyWindow text \"" .. text:gsub("\n", " | ") .. "\"")
end
