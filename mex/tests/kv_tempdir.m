function [folder, cleanup] = kv_tempdir()
  % A new empty folder, removed with its contents when cleanup goes out of scope.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() remove_folder(folder));
end

function remove_folder(folder)
  confirm_recursive_rmdir(false, 'local');
  if isfolder(folder)
    rmdir(folder, 's');
  end
end
