-- The demo's coin: a coin handed out by its scene-object pool ("Coin") flies on a Bezier arc
-- from the login button to the lobby's badge, while a UITweenAnimation pulses the lobby's button.
--
-- A UI element's transform need not follow its rect layout, so both ends are taken where the
-- screen shows them (RectTransform:GetScreenRect), brought into the world 10 units in front of
-- the UI camera (as the lobby's camera line does), and put on two plain anchor objects that the
-- movement flies between. The coin itself is a plain object, so its transform is where it is.

local DemoCoin = { finished = 0 }

local kDepth = 10
local kFlightTime = 0.6
-- A flight that has not begun by then (no coin template, say) is given up, so the demo still ends.
local kGiveUpAfter = 5

local function WorldPointOf(rectTransform, camera)
  local centre = rectTransform:GetScreenRect().center
  if camera == nil then return Vector3(centre.x, centre.y, 0) end
  return camera:ScreenToWorldPoint(Vector3(centre.x, centre.y, kDepth))
end

local function Anchor(name, position)
  local anchor = SceneObject.Create(name, nil)
  anchor.transform.position = position
  return anchor
end

-- The login window calls this with its button while it is on the screen.
function DemoCoin.RememberStart(button, camera)
  DemoCoin.start = WorldPointOf(button:GetComponent("RectTransform"), camera)
end

local function Land(flight, outcome)
  if DemoCoin.flight ~= flight then return end
  DemoCoin.flight = nil
  local pulse = flight.pulse
  local pulsing = "no pulse"
  if pulse ~= nil then
    pulsing = string.format("lobby button pulse %s (state %d, loop %d, scale seen from %.2f to %.2f)",
      pulse:GetAnimationState() == TweenAnimation.AnimationState.Playing and "playing" or "stopped",
      pulse:GetAnimationState(), pulse:GetAnimationLoopType(), flight.smallest, flight.largest)
  end
  RuntimeDebug.Log(string.format("demo: movements finished: %d (%s); %s", DemoCoin.finished, outcome, pulsing))
  ResourcesMgr.Destroy(flight.from)
  ResourcesMgr.Destroy(flight.to)
  flight.onLanded()
end

-- The lobby calls this once its window is open; onLanded runs when the coin is on the badge.
function DemoCoin.Fly(window, onLanded)
  local camera = window:GetComponent("Canvas").worldCamera
  local finish = WorldPointOf(window:Find("Badge"):GetComponent("RectTransform"), camera)
  local start = DemoCoin.start or finish
  local lift = Vector3(0, (finish - start).magnitude * 0.5 + 0.5, 0)
  local button = window:Find("PlayButton")
  local flight = {
    from = Anchor("CoinFrom", start),
    to = Anchor("CoinTo", finish),
    start = start,
    finish = finish,
    onLanded = onLanded,
    pulse = button and button:GetComponent("UITweenAnimation"),
    smallest = math.huge,
    largest = -math.huge,
  }
  DemoCoin.flight = flight
  flight.movement = IMovementMgr.CreateBezier("Coin", flight.from.transform, flight.to.transform, kFlightTime,
    lift, lift, function(coin) flight.coin = coin end, 1, 1)
  TimeTask.DelayInvoke(kGiveUpAfter, function()
    if not flight.flying then Land(flight, "the coin never flew") end
  end, true)
end

-- Polled each frame by the lobby procedure, which runs before the movements advance: the frame
-- after the last step the coin is still where it landed.
function DemoCoin.Update()
  local flight = DemoCoin.flight
  if flight == nil then return end
  if flight.pulse ~= nil then
    local scale = flight.pulse.transform.localScale.x
    flight.smallest = math.min(flight.smallest, scale)
    flight.largest = math.max(flight.largest, scale)
  end
  if flight.movement.State == IMovement.iMovementState.Active then
    flight.flying = true
    return
  end
  if not flight.flying then return end
  DemoCoin.finished = DemoCoin.finished + 1
  local landed = flight.coin and flight.coin.transform.position or flight.start
  Land(flight, string.format("a pooled coin flew on a Bezier arc from the login button %s to the lobby badge %s, "
    .. "landing %.3f from it", tostring(flight.start), tostring(flight.finish), (landed - flight.finish).magnitude))
end

return DemoCoin
