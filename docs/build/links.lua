-- Pages link to each other by their Markdown names, which read well in the
-- source tree; the rendered manual links to the HTML pages instead.
function Link(link)
  if not link.target:match("^%a[%w+.-]*:") then
    link.target = link.target:gsub("%.md$", ".html"):gsub("%.md#", ".html#")
  end
  return link
end
