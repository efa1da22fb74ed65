# Included by the host-run scripts: empties the folder WORK and copies the plug-in DLL into it, so
# the log, the preferences and any marker file the plug-in keeps beside itself belong to this run
# alone. Sets `copy` to the copy's path.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(dll_name "${DLL}" NAME)
set(copy "${WORK}/${dll_name}")
file(COPY_FILE "${DLL}" "${copy}")
