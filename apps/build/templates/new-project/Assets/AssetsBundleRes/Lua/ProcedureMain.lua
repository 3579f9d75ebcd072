-- The main procedure: on entry it opens the main window (UI/Main/MainWindow.prefab).
function OnInit()
  print("game: procedure " .. ProcedureMgr.CurProcedureName)
  ResourcesMgr.InstantiateSceneObjectAsync("MainWindow", function(go)
    local window = go:GetComponent("UILuaWindowBase")
    window:InitWindowBase()
    window:CallLuaStart()
  end)
end
