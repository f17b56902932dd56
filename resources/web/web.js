// The transfer page: lists the library level by level and uploads files into
// the top-level documents folder. Names are only ever inserted as text.
(function () {
  'use strict';
  var items = document.getElementById('items');
  var crumbs = document.getElementById('crumbs');
  var errorLine = document.getElementById('list-error');
  var trail = [];  // [{pk, name}] below the root

  function text(tag, value, cls) {
    var el = document.createElement(tag);
    el.textContent = value;
    if (cls) el.className = cls;
    return el;
  }

  function sizeText(bytes) {
    if (bytes >= 1000000) return (bytes / 1000000).toFixed(2) + ' MB';
    return (bytes / 1000).toFixed(2) + ' KB';
  }

  function fileLink(route, path, label) {
    var a = text('a', label);
    a.href = route + '?path=' + encodeURIComponent(path);
    if (route === '/download') a.setAttribute('download', '');
    else a.target = '_blank';
    return a;
  }

  function showCrumbs() {
    while (crumbs.children.length > 1) crumbs.removeChild(crumbs.lastChild);
    trail.forEach(function (step, i) {
      crumbs.appendChild(text('span', '/'));
      var a = text('a', step.name);
      a.href = '#';
      a.addEventListener('click', function (e) { e.preventDefault(); trail = trail.slice(0, i + 1); load(); });
      crumbs.appendChild(a);
    });
  }

  function open(item) {
    trail.push({ pk: item.pk, name: item.name });
    load();
  }

  function render(list) {
    items.textContent = '';
    list.forEach(function (item) {
      var li = document.createElement('li');
      var name = text('span', '', 'name');
      if (item.kindType === 'folder' || item.kindType === 'doc') {
        var a = text('a', item.name);
        a.href = '#';
        a.className = item.kindType;
        a.addEventListener('click', function (e) { e.preventDefault(); open(item); });
        name.appendChild(a);
        li.appendChild(name);
        li.appendChild(text('span', String(item.count), 'meta'));
      } else {
        name.appendChild(text('span', item.name));
        li.appendChild(name);
        li.appendChild(text('span', sizeText(item.size || 0), 'meta'));
        var actions = text('span', '', 'actions');
        actions.appendChild(fileLink('/openfile', item.path, 'Open'));
        actions.appendChild(fileLink('/download', item.path, 'Download'));
        li.appendChild(actions);
      }
      li.dataset.kind = item.kindType || 'page';
      items.appendChild(li);
    });
  }

  // Only the answer to the latest listing is shown: a folder opened while an
  // earlier listing is still on its way must not be drawn over by it.
  var latest = 0;
  function load() {
    showCrumbs();
    var pk = trail.length ? trail[trail.length - 1].pk : '';
    var url = '/list' + (pk ? '?pk=' + encodeURIComponent(pk) + '&path=' + encodeURIComponent(pk) : '');
    var ticket = ++latest;
    fetch(url, { headers: { Accept: 'application/json' } })
      .then(function (r) {
        if (!r.ok) return r.text().then(function (t) { throw new Error(t); });
        return r.json();
      })
      .then(function (list) {
        if (ticket !== latest) return;
        errorLine.hidden = true;
        render(list);
      })
      .catch(function (e) {
        if (ticket !== latest) return;
        errorLine.textContent = e.message;
        errorLine.hidden = false;
      });
  }

  document.getElementById('root-crumb').addEventListener('click', function (e) {
    e.preventDefault();
    trail = [];
    load();
  });

  document.getElementById('upload-form').addEventListener('submit', function (e) {
    e.preventDefault();
    var input = document.getElementById('upload-file');
    var status = document.getElementById('upload-status');
    if (!input.files.length) return;
    var form = new FormData();
    form.append('path', '/');
    form.append('files[]', input.files[0]);
    status.textContent = '…';
    fetch('/upload', { method: 'POST', body: form, headers: { Accept: 'application/json' } })
      .then(function (r) {
        if (!r.ok) return r.text().then(function (t) { throw new Error(t); });
        status.textContent = 'Uploaded';
        input.value = '';
        load();
      })
      .catch(function (err) { status.textContent = err.message; });
  });

  load();
})();
