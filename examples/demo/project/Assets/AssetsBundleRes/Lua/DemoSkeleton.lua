-- The lobby's skeletal character: LobbyHero, made from its template (a SkeletonRenderer reading
-- LobbyHero.skeleton, whose regions are sprites of the "Lobby" atlas, and its SkeletonControler),
-- plays "idle" once, then "wave" once with a completion callback. A few frames after the wave's
-- completion the line reports how often each callback came, so a handler left subscribed by the
-- second PlayAnim would show as a count above one.

local DemoSkeleton = {}

local kSettleFrames = 5

function DemoSkeleton.Start(parent, done)
  ResourcesMgr.InstantiateSceneObjectAsync("LobbyHero", function(object)
    local hero = object and object:GetComponent("SkeletonControler")
    if hero == nil then
      RuntimeDebug.Log("demo: skeleton: LobbyHero has no SkeletonControler")
      done()
      return
    end
    hero:SetParent(parent.transform)
    hero:SetPosition(-220, -60, 0)
    hero:SetSize(100)
    local idles, waves = 0, 0
    local function Report()
      RuntimeDebug.Log(string.format(
        "demo: skeleton: %s played idle (%d completion) then wave (%d completion, called back into Lua); "
          .. "arm bone %s, sorting order %d",
        object.name, idles, waves, hero:GetBoneTran("arm") ~= nil and "followed" or "missing", hero:GetSortingOrder()))
      done()
    end
    hero:PlayAnim("idle", false, function()
      idles = idles + 1
      if idles > 1 then return end
      -- The next animation starts on the next frame, out of the state's own delivery.
      TimeTask.DelayFrameInvoke(1, function()
        hero:PlayAnim("wave", false, function()
          waves = waves + 1
          if waves == 1 then TimeTask.DelayFrameInvoke(kSettleFrames, Report) end
        end)
      end)
    end)
  end)
end

return DemoSkeleton
