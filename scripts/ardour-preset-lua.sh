# Sourced by the Ardour tests. write_preset_script FILE SESSION LABEL writes an ardour7-lua script
# that, in a headless session at SESSION, puts the plug-in on a MIDI track, looks up the factory
# preset LABEL and loads it. It prints "module PATH" (where Ardour took the plug-in from), then
# "result no-plugin", "result no-preset" or "result loaded BOOL", and after a load one
# "param ID VALUE" line for each of the 76 sound parameters.
write_preset_script() {
  local file=$1 session=$2 label=$3
  cat >"$file" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local session = create_session("$session", "presets", 48000)
local tracks = session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "Bass",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local processor = ARDOUR.LuaAPI.new_plugin(session, "Vorn Bass 1.0", ARDOUR.PluginType.VST3, "")
if processor:isnil() then print("result no-plugin") close_session() return end
tracks:front():add_processor_by_index(processor, 0, nil, true)
local plugin = processor:to_insert():plugin(0)
print("module", plugin:get_info().path)
local record = plugin:preset_by_label("$label")
if not record then print("result no-preset") close_session() return end
print("result loaded", plugin:load_preset(record))
for id = 0, 75 do print("param", id, ARDOUR.LuaAPI.get_processor_param(processor, id, true)) end
close_session()
LUA
}
