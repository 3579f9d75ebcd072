-- The main procedure: on entry it opens the main window (UI/Main/MainWindow.prefab); when it is
-- left (a jump to another procedure, or a reload under `skiff-client --watch`) it closes it.
local window

function OnInit()
  print("game: procedure " .. ProcedureMgr.CurProcedureName)
  ResourcesMgr.InstantiateSceneObjectAsync("MainWindow", function(go)
    window = go
    local base = go:GetComponent("UILuaWindowBase")
    base:InitWindowBase()
    base:CallLuaStart()
  end)
end

function OnDestory()
  if window then Object.Destroy(window) end
  window = nil
end
